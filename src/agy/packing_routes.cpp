/*
 * Serves two local HTTP routes around the tool. The status route asks AgyTools for the binary and,
 * when it is found, for its version. The analysis route finds the binary first, then reads the
 * request body and decodes it into sheets. It runs the analysis for each sheet in turn and writes
 * one JSON answer with the per-sheet errors and the mappings keyed by file and sheet name.
 * Registration wraps the tools in one shared const object that both route closures hold.
 */
#include "agy/packing_routes.h"

#include <map>
#include <memory>
#include <sstream>

#include "json/encode.h"
#include "net/local_answers.h"
#include "platform/platform.h"

namespace agy {

namespace {

using Json = nlohmann::json;

struct Sheet {
  std::string fileName;
  std::string sheetName;
  SampleRows sampleRows;
};

// Returns false only when the key is present with a value that is neither a string nor null; when
// it is absent or null, out is left untouched.
bool readText(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// {"sheets":[{"file_name","sheet_name","sample_rows":[[text...]...]}]}: every member optional,
// null as empty; any member of another type (a cell that is a number, say) rejects the body.
std::optional<std::vector<Sheet>> decodeSheets(const std::string& body) {
  Json doc;
  try {
    std::istringstream in(body);
    in >> doc;  // the first value only; what follows is not read
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  std::vector<Sheet> sheets;
  // A body that is just null, or an object without sheets, yields no sheets; the handler answers
  // that with an empty mappings object and success false.
  if (doc.is_null()) return sheets;
  if (!doc.is_object()) return std::nullopt;
  auto list = doc.find("sheets");
  if (list == doc.end() || list->is_null()) return sheets;
  if (!list->is_array()) return std::nullopt;
  for (const auto& item : *list) {
    Sheet sheet;
    // A null entry still counts as a sheet, with empty names and no rows, and is analysed like the
    // others.
    if (item.is_null()) {
      sheets.push_back(std::move(sheet));
      continue;
    }
    if (!item.is_object() || !readText(item, "file_name", sheet.fileName) ||
        !readText(item, "sheet_name", sheet.sheetName)) {
      return std::nullopt;
    }
    if (auto rows = item.find("sample_rows"); rows != item.end() && !rows->is_null()) {
      if (!rows->is_array()) return std::nullopt;
      for (const auto& row : *rows) {
        if (row.is_null()) {
          sheet.sampleRows.emplace_back(std::nullopt);
          continue;
        }
        if (!row.is_array()) return std::nullopt;
        std::vector<std::string> cells;
        for (const auto& cell : row) {
          if (cell.is_null()) {
            // A null cell becomes an empty string, so the positions of the later cells in the row
            // are kept.
            cells.emplace_back();
          } else if (cell.is_string()) {
            cells.push_back(cell.get<std::string>());
          } else {
            return std::nullopt;
          }
        }
        sheet.sampleRows.emplace_back(std::move(cells));
      }
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

// Writes errors, mappings and success in that order. errors is null when there are none, and
// success is true when at least one sheet mapped, even if others failed.
std::string encodeAnalysis(const std::vector<std::string>& errors,
                           const std::map<std::string, LocalPackingColumnMapping>& mappings) {
  // Sorted outer members holding field-ordered mappings: written by hand, member by member.
  std::string out = "{\"errors\":";
  if (errors.empty()) {
    out += "null";
  } else {
    json::Ordered list = json::Ordered::array();
    for (const auto& e : errors) list.push_back(e);
    out += json::encode(list);
  }
  out += ",\"mappings\":{";
  bool first = true;
  for (const auto& [key, mapping] : mappings) {  // std::map orders keys byte by byte
    if (!first) out += ',';
    first = false;
    out += json::quote(key) + ":" + json::encode(toJson(mapping));
  }
  out += "},\"success\":";
  out += mappings.empty() ? "false" : "true";
  out += "}\n";
  return out;
}

}  // namespace

AgyTools AgyTools::system(AgyTimings timings) {
  AgyTools tools;
  tools.find = [] { return findLocalAgyBinary(); };
  tools.version = [timings](const std::string& bin) { return probeAgyVersion(bin, timings.versionProbe); };
  tools.analyze = [timings](const std::string& bin, const SampleRows& rows) {
    // Each analysis runs in its own scratch folder under the temporary folder.
    return runAgyAnalyzeInScratchFolder(bin, rows, platform::tempDir(), timings.analyze);
  };
  return tools;
}

net::Response handleAgyStatus(const net::Request& req, CorsFn setCORS, const AgyTools& tools) {
  net::Response resp;
  // When setCORS returns true, the request ends with whatever response it prepared.
  if (setCORS(resp, req)) return resp;
  json::Sorted answer;
  const std::string bin = tools.find();
  if (bin.empty()) {
    answer = {{"available", false}};
  } else {
    answer = {{"available", true}, {"binary", bin}, {"version", tools.version(bin)}};
  }
  net::setJsonBody(resp, json::encode(answer) + "\n");
  return resp;
}

net::Response handleAgyAnalyze(const net::Request& req, const std::function<std::optional<std::string>()>& readBody,
                               CorsFn setCORS, const AgyTools& tools) {
  net::Response resp;
  if (setCORS(resp, req)) return resp;
  resp.headers.set("Content-Type", "application/json");
  if (req.method != "POST") {
    net::writeError(resp, 405, "{\"error\":\"Method not allowed\"}");
    return resp;
  }
  // The tool is looked for before the body is read, so a PC without the tool answers 404 without
  // reading the upload.
  const std::string bin = tools.find();
  if (bin.empty()) {
    net::writeError(resp, 404, "{\"error\":\"로컬 PC에서 Antigravity CLI(agy.exe)를 찾을 수 없습니다.\"}");
    return resp;
  }
  const auto body = readBody();
  // A body that could not be read and a body that did not decode both answer 400.
  const auto sheets = body ? decodeSheets(*body) : std::nullopt;
  if (!sheets) {
    net::writeError(resp, 400, "{\"error\":\"잘못된 요청입니다.\"}");
    return resp;
  }

  std::vector<std::string> errors;
  std::map<std::string, LocalPackingColumnMapping> mappings;
  for (const auto& sheet : *sheets) {  // one after another: each run may take its full time
    auto result = tools.analyze(bin, sheet.sampleRows);
    if (auto* err = std::get_if<std::string>(&result)) {
      // An error line reads as the file name, the sheet name in brackets, a colon and the message.
      errors.push_back(sheet.fileName + "[" + sheet.sheetName + "]: " + *err);
    } else {
      // The key is file|sheet; when two sheets share the same pair, only the later mapping is
      // kept.
      mappings[sheet.fileName + "|" + sheet.sheetName] = std::get<LocalPackingColumnMapping>(result);
    }
  }
  net::setJsonBody(resp, encodeAnalysis(errors, mappings));
  return resp;
}

void registerLocalAgyPackingRoutes(net::Router& mux, CorsFn setCORS, AgyTools tools) {
  // Both routes share one const copy, so the tools outlive this call.
  auto shared = std::make_shared<const AgyTools>(std::move(tools));
  mux.handle("/api/local/packing/agy-status", [setCORS, shared](net::Exchange& ex) {
    ex.respond(handleAgyStatus(ex.request(), setCORS, *shared));
  });
  mux.handle("/api/local/packing/agy-analyze", [setCORS, shared](net::Exchange& ex) {
    // The body reader captures the exchange by reference; handleAgyAnalyze calls it only during
    // its own run, while the exchange is alive.
    ex.respond(handleAgyAnalyze(ex.request(), [&ex] { return ex.readBody(); }, setCORS, *shared));
  });
}

}  // namespace agy
