// The file of orders waiting to be confirmed at their marketplace.
#include "worker/pending_confirms.h"

#include <nlohmann/json.hpp>

#include "json/encode.h"
#include "platform/files.h"

namespace worker {

namespace {

// Owner read and write only, passed to replaceFile on every save.
constexpr int kPendingConfirmsMode = 0600;

}  // namespace

// Fields go out in a fixed order, strings quoted by json::quote and the wait start as a bare
// integer, so readPendingConfirmLine reads back exactly these five keys.
std::string pendingConfirmLine(const PendingConfirm& p) {
  return "{\"account\":" + json::quote(p.account) + ",\"at\":" + std::to_string(p.since) +
         ",\"key\":" + json::quote(p.confirmKey) + ",\"market\":" + json::quote(p.market) +
         ",\"order\":" + json::quote(p.mallOrderID) + "}\n";
}

std::optional<PendingConfirm> readPendingConfirmLine(std::string_view line) {
  // Parsing with exceptions off gives a discarded value on bad text, which fails is_object, so a
  // torn or garbled line becomes nullopt instead of throwing.
  const auto doc = nlohmann::json::parse(line, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  PendingConfirm p;
  for (const auto& [name, out] : {std::pair<const char*, std::string*>{"account", &p.account},
                                  {"key", &p.confirmKey},
                                  {"market", &p.market},
                                  {"order", &p.mallOrderID}}) {
    const auto it = doc.find(name);
    // Each of the four text fields must be present, a string and non-empty; any one missing or
    // blank marks the whole line as damaged.
    if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    *out = it->get<std::string>();
  }
  const auto at = doc.find("at");
  // A time written as text or with a fraction is not an integer and rejects the line.
  if (at == doc.end() || !at->is_number_integer()) return std::nullopt;
  p.since = at->get<std::int64_t>();
  return p;
}

// The count bound runs first, then the age bound: with 10005 entries the 5 oldest go whatever
// their age, and of the rest any older than 604800 seconds go too. An entry exactly a week old is
// kept (<=).
std::size_t boundPendingConfirms(std::vector<PendingConfirm>& entries, std::int64_t now) {
  const std::size_t before = entries.size();
  const std::size_t over = entries.size() > kPendingConfirmsMax ? entries.size() - kPendingConfirmsMax : 0;
  std::vector<PendingConfirm> kept;
  kept.reserve(entries.size() - over);
  for (std::size_t i = over; i < entries.size(); ++i) {
    if (now - entries[i].since <= kPendingConfirmMaxAgeSeconds) kept.push_back(std::move(entries[i]));
  }
  entries = std::move(kept);
  return before - entries.size();
}

PendingConfirms::PendingConfirms(std::string file) : file_(std::move(file)) {}

// loaded_ is set before reading, so a missing or unreadable file is not tried again; from then on
// entries_ alone is the list. Callers hold mu_.
void PendingConfirms::load() const {
  if (loaded_) return;
  loaded_ = true;
  if (file_.empty()) return;
  // A missing or unreadable file is an empty list; a damaged line is skipped, the rest kept.
  const auto text = platform::readFile(file_);
  if (!text) return;
  std::set<std::string> seen;
  std::size_t from = 0;
  while (from < text->size()) {
    auto nl = text->find('\n', from);
    if (nl == std::string::npos) nl = text->size();
    auto p = readPendingConfirmLine(std::string_view(*text).substr(from, nl - from));
    // When the file holds one identity twice, the first line wins.
    if (p && seen.insert(p->identity()).second) entries_.push_back(std::move(*p));
    from = nl + 1;
  }
}

std::optional<std::string> PendingConfirms::save() const {
  if (file_.empty()) return std::nullopt;
  std::string text;
  for (const auto& p : entries_) text += pendingConfirmLine(p);
  // Temporary file, flushed, renamed over the old one: a crash leaves one version or the other.
  return platform::replaceFile(file_, text, kPendingConfirmsMode);
}

// Duplicates are skipped against both the held entries and earlier ones in the same call. The
// bounds run even when nothing is new, so a save may happen only because entries aged out. A
// failed save leaves entries_ as changed in memory.
std::optional<std::string> PendingConfirms::add(const std::vector<PendingConfirm>& entries, std::int64_t now,
                                                std::size_t* dropped) {
  if (dropped) *dropped = 0;
  std::lock_guard lock(mu_);
  load();
  std::set<std::string> held;
  for (const auto& p : entries_) held.insert(p.identity());
  bool changed = false;
  for (const auto& p : entries) {
    if (!held.insert(p.identity()).second) continue;
    entries_.push_back(p);
    changed = true;
  }
  const std::size_t n = boundPendingConfirms(entries_, now);
  if (dropped) *dropped = n;
  if (!changed && n == 0) return std::nullopt;
  return save();
}

std::optional<std::string> PendingConfirms::settle(const std::set<std::string>& done, std::int64_t now,
                                                   std::size_t* dropped) {
  if (dropped) *dropped = 0;
  std::lock_guard lock(mu_);
  load();
  const std::size_t before = entries_.size();
  // Unknown identities in `done` are ignored; nothing changed and nothing dropped means no
  // rewrite.
  std::erase_if(entries_, [&](const PendingConfirm& p) { return done.count(p.identity()) > 0; });
  const bool changed = entries_.size() != before;
  const std::size_t n = boundPendingConfirms(entries_, now);
  if (dropped) *dropped = n;
  if (!changed && n == 0) return std::nullopt;
  return save();
}

// A copy taken under the lock, so callers may use it while other threads add or settle.
std::vector<PendingConfirm> PendingConfirms::all() const {
  std::lock_guard lock(mu_);
  load();
  return entries_;
}

std::size_t PendingConfirms::size() const {
  std::lock_guard lock(mu_);
  load();
  return entries_.size();
}

}  // namespace worker
