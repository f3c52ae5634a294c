// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/influxdb_sink.h"

#include <curl/curl.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <mutex>

#include "publish/failure_reason.h"
#include "publish/line_protocol.h"

namespace {

// Delivers an inverter's update over one curl handle that is reused for every request. Send builds
// all requests first, deletes ahead of writes, then gives them to Post in turn until one yields a
// reason. Post sets the handle up afresh, performs the request and reduces the result to an empty
// string or a failure text. Nothing locks the handle, so a sink must not be used by two threads at
// once.
constexpr long kConnectSeconds = 10;
constexpr long kRequestSeconds = 30;
constexpr long kWritten = 204;
constexpr long kAnswered = 200;

// curl may deliver a body in several pieces, so each is appended. Returning any count but the
// bytes received would make curl abort the transfer.
size_t KeepBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The "error" of InfluxDB's JSON answer, or of its first failed statement; empty when none.
std::string ErrorOfAnswer(const std::string& body) {
  // A body that is not JSON, such as the empty one of a 204, becomes an empty object, and the
  // status alone decides.
  const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  if (answer.contains("error")) return answer.value("error").toString().toStdString();
  for (const QJsonValue& result : answer.value("results").toArray()) {
    const QString error = result.toObject().value("error").toString();
    if (!error.isEmpty()) return error.toStdString();
  }
  return "";
}

struct Request {
  std::string path;
  RecordBatch batch;
  long expectedStatus;
};

// Percent-encodes text so that '&' or '=' in it cannot split the form fields. curl allocates the
// result, hence the copy before curl_free.
std::string Escaped(CURL* curl, const std::string& text) {
  char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
  std::string result = escaped;
  curl_free(escaped);
  return result;
}

}  // namespace

InfluxDbSink::InfluxDbSink(const SinkUrl& url) : url_(url), name_(url.Display()) {
  static std::once_flag initialised;
  // curl's global set-up belongs before the first handle and is done once, even when sinks are
  // made on several threads.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
  const std::string host =
      url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  base_ = (url.tls ? "https://" : "http://") + host + ":" + std::to_string(url.port);
}

InfluxDbSink::~InfluxDbSink() { curl_easy_cleanup(curl_); }

std::string InfluxDbSink::Post(const std::string& path, const std::string& body,
                               long expectedStatus) {
  // Clears the last request's options, among them pointers to strings that are gone by now, but
  // keeps the open connection.
  curl_easy_reset(curl_);
  std::string answer;
  char curlError[CURL_ERROR_SIZE] = "";
  const std::string target = base_ + path;
  curl_easy_setopt(curl_, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl_, CURLOPT_POST, 1L);
  // curl keeps only the pointer, so body must live until the transfer ends.
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, kRequestSeconds);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, curlError);
  if (!url_.user.empty()) {
    curl_easy_setopt(curl_, CURLOPT_USERNAME, url_.user.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, url_.password.c_str());
  }
  if (!url_.caFile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, url_.caFile.c_str());
  const CURLcode result = curl_easy_perform(curl_);
  if (result != CURLE_OK) {
    long osErrno = 0;
    curl_easy_getinfo(curl_, CURLINFO_OS_ERRNO, &osErrno);
    if (result == CURLE_COULDNT_CONNECT && osErrno != 0)
      return FailureReason(std::strerror(static_cast<int>(osErrno)));
    if (result == CURLE_OPERATION_TIMEDOUT) {
      double connected = 0;
      // The connect time stays 0 until a connection stands, which tells the two time limits apart.
      curl_easy_getinfo(curl_, CURLINFO_CONNECT_TIME, &connected);
      return connected > 0 ? "no answer within 30 s" : "no connection within 10 s";
    }
    return FailureReason(curlError[0] != '\0' ? curlError : curl_easy_strerror(result));
  }
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  const std::string error = ErrorOfAnswer(answer);
  // Both tests are needed: a query can be answered with 200 and still carry a failed statement.
  if (status == expectedStatus && error.empty()) return "";
  return error.empty() ? "HTTP status " + std::to_string(status) : error;
}

Delivery InfluxDbSink::Send(const InverterUpdate& update) {
  const std::string database = Escaped(curl_, url_.database);
  std::vector<Request> requests;
  for (RecordBatch& query : DeleteQueries(update)) {
    query.text = "db=" + database + "&q=" + Escaped(curl_, query.text);
    requests.push_back({"/query", std::move(query), kAnswered});
  }
  for (RecordBatch& batch : WriteBatches(update))
    requests.push_back({"/write?db=" + database + "&precision=s", std::move(batch), kWritten});

  Delivery delivery;
  // Everything counts as waiting before the first request. If batches of 5000 and 200 records are
  // due and the second fails, 5000 are reported sent and 200 waiting.
  for (const Request& request : requests) delivery.recordsWaiting += request.batch.records;
  for (const Request& request : requests) {
    delivery.reason = Post(request.path, request.batch.text, request.expectedStatus);
    if (!delivery.Complete()) return delivery;
    delivery.recordsSent += request.batch.records;
    delivery.recordsWaiting -= request.batch.records;
  }
  return delivery;
}
