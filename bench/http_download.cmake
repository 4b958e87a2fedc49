# Streams 90 MiB through HttpClient and the curl command line against the fake server.
set(KELM_BENCH_LIBS_http_download kelm_core kelm_fakes)
if(NOT TARGET kelm_fakes)
  set(KELM_BENCH_SKIP_http_download ON)
endif()
