# Where the live marketplace adapters send their calls: scheme and host, no path (the adapters add
# /v2/..., /external/..., /rest/...). A development build (its cloud on this PC) talks to the local
# marketplace stand-in; a build for staff (its cloud elsewhere) to the marketplaces themselves.
# Either default can be overridden per marketplace.

set(octet "[0-9][0-9]?[0-9]?")
set(brimvault_loopback_url "^http://(localhost|127\\.${octet}\\.${octet}\\.${octet}|\\[::1\\])(:[0-9]+)?/?$")
string(TOLOWER "${BRIMVAULT_CLOUD_BASE_URL}" brimvault_cloud_lower)
if(brimvault_cloud_lower MATCHES "${brimvault_loopback_url}")
  set(brimvault_coupang_default "http://127.0.0.1:18620")
  set(brimvault_naver_default "http://127.0.0.1:18620")
  set(brimvault_11st_default "http://127.0.0.1:18620")
else()
  set(brimvault_coupang_default "https://api-gateway.coupang.com")
  set(brimvault_naver_default "https://api.commerce.naver.com")
  set(brimvault_11st_default "https://api.11st.co.kr")
endif()

set(BRIMVAULT_COUPANG_BASE_URL "${brimvault_coupang_default}" CACHE STRING
    "Coupang Wing Open API base URL (https://api-gateway.coupang.com for staff builds)")
set(BRIMVAULT_NAVER_BASE_URL "${brimvault_naver_default}" CACHE STRING
    "Naver Commerce API base URL (https://api.commerce.naver.com for staff builds)")
set(BRIMVAULT_11ST_BASE_URL "${brimvault_11st_default}" CACHE STRING
    "11st Open API base URL (https://api.11st.co.kr for staff builds)")

# The calls carry the seller's keys and signatures: plain http only to a stand-in on this PC.
foreach(setting BRIMVAULT_COUPANG_BASE_URL BRIMVAULT_NAVER_BASE_URL BRIMVAULT_11ST_BASE_URL)
  string(TOLOWER "${${setting}}" u)
  if(NOT u MATCHES "^https://[^/]+/?$" AND NOT u MATCHES "${brimvault_loopback_url}")
    message(FATAL_ERROR "${setting}=${${setting}}: a marketplace base URL is https://host (no path), or plain "
                        "http:// only for the stand-in on this PC. See docs/DEPLOYMENT.md.")
  endif()
endforeach()
