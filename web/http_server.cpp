/*
 * Keeps the HTTP service behind a pointer that stays empty until start() has loaded the module and
 * made it; stop() and port() cope with the empty state.
 */
#include "web/http_server.h"

#include "platform/modules.h"

#ifndef DAQ_HTTP_MODULE
#define DAQ_HTTP_MODULE ""
#endif

namespace daq {

namespace {
using MakeService = HttpService* (*)(RequestQueue*, const ListenAddress*, const std::string*, const HttpLimits*);
}  // namespace

HttpServer::HttpServer(RequestQueue& queue, ListenAddress address, std::string token, HttpLimits limits)
    : queue_(queue), address_(std::move(address)), token_(std::move(token)), limits_(limits) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::string& error) {
  auto make = reinterpret_cast<MakeService>(module_entry("daq_http.so", DAQ_HTTP_MODULE, "daq_http_service", error));
  if (!make) return false;
  // The service is handed addresses of this object's members; service_ is declared after them, so
  // it is destroyed first.
  service_.reset(make(&queue_, &address_, &token_, &limits_));
  if (service_->start(error)) return true;
  service_.reset();
  return false;
}

void HttpServer::stop() {
  if (service_) service_->stop();
}

}  // namespace daq
