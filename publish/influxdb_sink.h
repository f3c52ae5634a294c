// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "publish/record_sink.h"
#include "publish/sink_url.h"

typedef void CURL;

// An InfluxDB 1.x database reached through its HTTP API (also InfluxDB 2's compatibility
// endpoint, and VictoriaMetrics for the writes): the records go to /write in batches of line
// protocol, each acknowledged by 204; the instants taken back go to /query as DELETE statements
// (deletes first, so that a record sent again after its removal stays). A sink gets 10 s to
// connect and 30 s to answer each request; one connection is kept from request to request.
class InfluxDbSink : public RecordSink {
 public:
  explicit InfluxDbSink(const SinkUrl& url);
  ~InfluxDbSink() override;
  InfluxDbSink(const InfluxDbSink&) = delete;
  InfluxDbSink& operator=(const InfluxDbSink&) = delete;

  const std::string& Name() const override { return name_; }
  // Stops at the first request the database does not take; what it had acknowledged counts as
  // sent.
  Delivery Send(const InverterUpdate& update) override;

 private:
  // Empty when the server answered with expectedStatus (and, for a query, no statement
  // failed), else why not: the server's own error text where it gives one.
  std::string Post(const std::string& path, const std::string& body, long expectedStatus);

  SinkUrl url_;
  std::string name_;
  std::string base_;  // "http://host:port"
  CURL* curl_;
};
