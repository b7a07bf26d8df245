#include "metrics/transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "support/shared_library.hpp"

namespace zarovadav2::metrics {
namespace {

// libcurl is loaded on the first upload, not at start-up: linking it pulls some 25 shared
// libraries (TLS, HTTP/2, LDAP, Kerberos) into every run, which doubled the start-up time of
// `--help` and of a small `pack`. Runs with metrics off never load it.
struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
};

// Never unloaded or cleaned up: detached uploads may still be running while the process exits.
const CurlApi* load_curl() {
  static const CurlApi* api = []() -> const CurlApi* {
    std::string failure;
    void* library = support::open_shared_library("libcurl.so.4", failure);
    if (library == nullptr)
      return nullptr;
    auto* loaded = new CurlApi{};
    bool complete = support::bind_symbol(library, "curl_global_init", loaded->global_init) &&
                    support::bind_symbol(library, "curl_easy_init", loaded->easy_init) &&
                    support::bind_symbol(library, "curl_easy_cleanup", loaded->easy_cleanup) &&
                    support::bind_symbol(library, "curl_slist_append", loaded->slist_append) &&
                    support::bind_symbol(library, "curl_slist_free_all", loaded->slist_free_all) &&
                    support::bind_symbol(library, "curl_easy_setopt", loaded->easy_setopt) &&
                    support::bind_symbol(library, "curl_easy_perform", loaded->easy_perform) &&
                    support::bind_symbol(library, "curl_easy_strerror", loaded->easy_strerror) &&
                    support::bind_symbol(library, "curl_easy_getinfo", loaded->easy_getinfo);
    if (!complete || loaded->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return nullptr;
    return loaded;
  }();
  return api;
}

size_t discard_body(char*, size_t size, size_t count, void*) {
  return size * count;
}

}  // namespace

support::Result<std::uint16_t> HttpMetricsTransport::post_json(const std::string& url,
                                                               const std::string& body,
                                                               std::chrono::milliseconds timeout) {
  const CurlApi* curl = load_curl();
  if (curl == nullptr)
    return support::Error("Failed to load the HTTP client library libcurl.so.4");
  auto easy_cleanup = [curl](CURL* h) { curl->easy_cleanup(h); };
  std::unique_ptr<CURL, decltype(easy_cleanup)> handle(curl->easy_init(), easy_cleanup);
  if (!handle)
    return support::Error("Failed to initialise the HTTP client");
  curl_slist* raw_headers = curl->slist_append(nullptr, "Content-Type: application/json");
  // Without this, curl waits for a "100 Continue" that many servers never send, which alone
  // can use up a short budget.
  raw_headers = curl->slist_append(raw_headers, "Expect:");
  auto free_list = [curl](curl_slist* list) { curl->slist_free_all(list); };
  std::unique_ptr<curl_slist, decltype(free_list)> headers(raw_headers, free_list);

  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl->easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl->easy_setopt(h, CURLOPT_URL, url.c_str());
  curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl->easy_setopt(h, CURLOPT_POST, 1L);
  curl->easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, discard_body);
  // Zero would mean no limit at all.
  long timeout_ms = std::max<long>(1, static_cast<long>(timeout.count()));
  curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);

  CURLcode code = curl->easy_perform(h);
  if (code != CURLE_OK)
    return support::Error(error_text[0] != '\0' ? std::string(error_text)
                                                : curl->easy_strerror(code));
  long status = 0;
  curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<std::uint16_t>(status);
}

}  // namespace zarovadav2::metrics
