#pragma once
// The HTTP server module's C interface: the program loads the module with
// dlopen on the first `mcp --http`, so that every other command starts
// without cpp-httplib and the TLS and compression libraries it pulls in.
// The module only speaks HTTP; what a request means is decided by the
// program's handler. Plain C types only, so that neither side depends on
// the other's C++ library types.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a structure below changes; the module refuses any other.
#define QUELM_HTTP_ABI_VERSION 2

// The module's file name and its entry point's symbol.
#define QUELM_HTTP_MODULE_NAME "quelm-http.so"
#define QUELM_HTTP_SERVE_SYMBOL "quelm_http_serve"

// One request and the response being made for it. Valid only during the
// handler call that receives it; each request has its own (requests are
// served on a pool of threads).
typedef struct QuelmHttpExchange {
  void* impl;  // the module's
  const char* method;
  const char* body;  // not read yet (null) when the headers are admitted
  size_t body_size;
  // The request header's first value, or "" when absent (size set when
  // not null).
  const char* (*header)(const struct QuelmHttpExchange* exchange, const char* name, size_t* size);
  void (*set_status)(struct QuelmHttpExchange* exchange, int status);
  void (*set_header)(struct QuelmHttpExchange* exchange, const char* name, const char* value);
  void (*set_body)(struct QuelmHttpExchange* exchange, const char* data, size_t size,
                   const char* content_type);
} QuelmHttpExchange;

typedef struct QuelmHttpConfig {
  unsigned abi_version;  // QUELM_HTTP_ABI_VERSION
  const char* host;
  int port;  // 0: any free port
  size_t payload_max_length;
  const char* path;  // POST, GET and DELETE of this path reach `handle`
  void* context;  // passed back to the callbacks
  // Judges a request by its headers before its body is read: nonzero lets
  // it on to `handle`; zero sends the response it set and closes the
  // connection. Must not throw.
  int (*admit)(void* context, QuelmHttpExchange* exchange);
  // Answers one request; must not throw.
  void (*handle)(void* context, QuelmHttpExchange* exchange);
  // Told the bound port once, before the first request is served.
  void (*listening)(void* context, int port);
} QuelmHttpConfig;

// What quelm_http_serve returns.
enum {
  QUELM_HTTP_DONE = 0,  // the server was stopped
  QUELM_HTTP_CANNOT_BIND = 1,  // the address could not be bound
  QUELM_HTTP_FAILED = 2,  // the server could not be set up or serve
  QUELM_HTTP_BAD_VERSION = 3,  // the config is of another ABI version
};

// Binds, listens and serves until the server stops.
typedef int (*QuelmHttpServeFn)(const QuelmHttpConfig* config);
__attribute__((visibility("default"))) int quelm_http_serve(const QuelmHttpConfig* config);

#ifdef __cplusplus
}
#endif
