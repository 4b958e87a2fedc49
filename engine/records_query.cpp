/*
 * Sends the two requests about conversion records, a query and a deletion, through the caller's
 * HttpClient to addresses under the configured base URL; the answer goes to the handler passed in.
 */
#include <curl/curl.h>

#include "core/http_client.h"
#include "engine/convert_record.h"
#include "engine/engine_settings.h"

void PostConvertRecordsQuery(HttpClient& client, const ConvertRecordsQuery& query,
                             HttpResultHandler handler) {
  const std::string url = GetEngineSettings().convert_base_url + "/convertors/convert/records";
  client.PostJson(url, query.ToJson(), std::move(handler));
}

std::string GetRecordDeleteUrl(const std::string& record_id) {
  std::string escaped;
  // Escaping keeps a slash or question mark in the id from changing the path. The buffer belongs
  // to curl, so it is copied before curl_free.
  if (char* text =
          curl_easy_escape(nullptr, record_id.c_str(), static_cast<int>(record_id.size()))) {
    escaped = text;
    curl_free(text);
  }
  return GetEngineSettings().convert_base_url + "/convertors/convert/record/delete/" + escaped;
}

void DeleteConvertRecord(HttpClient& client, const std::string& record_id,
                         HttpResultHandler handler) {
  client.PostJson(GetRecordDeleteUrl(record_id), std::string(), std::move(handler));
}
