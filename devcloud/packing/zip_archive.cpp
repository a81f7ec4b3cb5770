/*
 * Holds an uploaded zip in memory through libzip and hands out its members under byte limits. open
 * checks every member path and the member count once and keeps the names in index order. read then
 * streams one member in 64 KiB chunks to a caller's sink and counts the bytes that really come
 * out. unpacked_ adds up those counts over every read of the same archive, so the total limit
 * covers the whole upload and not just one member. readAll is read with a sink that appends every
 * chunk.
 */
#include "devcloud/packing/zip_archive.h"

#include <zip.h>

#include <algorithm>

namespace devcloud {

// zip_discard closes the read-only archive without writing anything back, so this deleter is all
// that ZipArchive needs to release it.
void ZipArchive::Close::operator()(zip* z) const {
  if (z != nullptr) zip_discard(z);
}

namespace {

// A member path must stay inside the archive: no absolute path, drive letter or ".." step.
bool safePath(std::string_view name) {
  // A leading slash or backslash makes the path absolute. An empty name has no place inside the
  // archive at all.
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // A second character ':' marks a drive path such as "C:x", whatever comes after it.
  if (name.size() > 1 && name[1] == ':') return false;
  std::size_t start = 0;
  // Using <= runs one last pass for the segment after the final separator, which may be empty.
  // Example: "a/../b" splits into "a", ".." and "b" and is refused, while "a..b" is a single
  // segment and passes.
  while (start <= name.size()) {
    auto end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::optional<ZipArchive> ZipArchive::open(std::string_view data, std::size_t maxEntries, std::string* error) {
  zip_error_t err;
  zip_error_init(&err);
  // The last-but-one argument is 0, so the source does not take ownership of the bytes. This is
  // why the data must outlive the archive.
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &err);
  if (src == nullptr) {
    *error = "압축 파일을 열 수 없습니다.";
    zip_error_fini(&err);
    return std::nullopt;
  }
  zip* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (z == nullptr) {
    // The source is freed here because no archive took it over.
    zip_source_free(src);
    zip_error_fini(&err);
    *error = "압축(zip) 형식이 아니거나 손상된 파일입니다.";
    return std::nullopt;
  }
  zip_error_fini(&err);
  ZipArchive a;
  // The handle goes into zip_ before the entry checks, so each early return below discards it
  // through Close.
  a.zip_.reset(z);
  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0 || static_cast<std::size_t>(count) > maxEntries) {
    *error = "압축 파일의 항목이 너무 많습니다.";
    return std::nullopt;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) {
      *error = "압축 파일의 목차가 손상되었습니다.";
      return std::nullopt;
    }
    if (!safePath(name)) {
      *error = std::string("압축 파일에 허용되지 않는 경로가 있습니다: ") + name;
      return std::nullopt;
    }
    a.names_.emplace_back(name);
  }
  return a;
}

bool ZipArchive::has(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool ZipArchive::read(const std::string& name, std::size_t maxBytes, std::size_t maxTotal,
                      const std::function<bool(std::string_view)>& sink, std::string* error) {
  // The name is matched against libzip's own directory, and has() is not needed first.
  const zip_int64_t index = zip_name_locate(zip_.get(), name.c_str(), 0);
  if (index < 0) {
    *error = "압축 파일에 " + name + " 항목이 없습니다.";
    return false;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // This rejects a member early when it declares more than maxBytes. If the stat fails or gives no
  // size, the check falls through to the counted limit in the loop.
  if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0 &&
      st.size > maxBytes) {
    *error = name + " 항목이 너무 큽니다 (압축 해제 시 " + std::to_string(maxBytes >> 20) + "MB 초과).";
    return false;
  }
  zip_file_t* f = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0);
  if (f == nullptr) {
    *error = name + " 항목을 열 수 없습니다 (손상되었거나 암호가 걸려 있습니다).";
    return false;
  }
  char buf[64 * 1024];
  std::size_t got = 0;
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      *error = name + " 항목이 손상되었습니다.";
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // Each chunk is added to the archive-wide total before the limit test. Bytes from a rejected
    // chunk therefore still count against later reads.
    unpacked_ += static_cast<std::size_t>(n);
    // The declared size may lie: what counts is what comes out of the decompressor.
    if (got > maxBytes || unpacked_ > maxTotal) {
      *error = name + " 항목이 너무 큽니다 (압축 해제 한도 초과).";
      ok = false;
      break;
    }
    // A false from the sink leaves *error to the sink, and no text is set here.
    if (!sink(std::string_view(buf, static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  // The file is closed on every way out of the loop, on success and on each failure.
  zip_fclose(f);
  return ok;
}

std::optional<std::string> ZipArchive::readAll(const std::string& name, std::size_t maxBytes, std::size_t maxTotal,
                                               std::string* error) {
  std::string out;
  // The sink always accepts, so only read's limits and damage checks can stop the copy.
  if (!read(name, maxBytes, maxTotal, [&](std::string_view chunk) { out.append(chunk); return true; }, error)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace devcloud
