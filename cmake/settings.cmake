# Build-time settings of the client. The default build talks to the stand-in service on loopback.
set(QUILLHAVEN_API_BASE_URL "http://127.0.0.1:8787" CACHE STRING "Base address of the Quillhaven service")
set(QUILLHAVEN_DEFAULT_MAIL_DOMAIN "quillhaven.co.tz" CACHE STRING "The service's own mail domain")
set(QUILLHAVEN_GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth web client id (empty hides Google sign-in)")
# The identity provider of "Sign in with Google" (installed-app flow with PKCE). The defaults are
# the stand-in's stand-in provider; Google's own are https://accounts.google.com/o/oauth2/v2/auth
# and https://oauth2.googleapis.com/token.
set(QUILLHAVEN_GOOGLE_AUTH_URL "http://127.0.0.1:8787/oauth/google/authorize" CACHE STRING "Google sign-in: authorization (consent) address")
set(QUILLHAVEN_GOOGLE_TOKEN_URL "http://127.0.0.1:8787/oauth/google/token" CACHE STRING "Google sign-in: token endpoint")
set(QUILLHAVEN_AGENT_ENDPOINT "http://127.0.0.1:8787/chat" CACHE STRING "Help-agent chat endpoint")
set(QUILLHAVEN_DOCS_URL "https://docs.quillhaven.co.tz" CACHE STRING "Documentation address")
set(QUILLHAVEN_ANALYTICS_ORIGIN "" CACHE STRING "Analytics origin (empty: no tracker)")
set(QUILLHAVEN_APP_ID "tz.co.quillhaven.Workspace" CACHE STRING "Application identifier")
set(QUILLHAVEN_DNS_SERVER "127.0.0.1:8753" CACHE STRING "DNS server the Domains screen asks about published records, address[:port] (empty: the system's resolver)")
set(QUILLHAVEN_SPACESHIP_URL "https://www.spaceship.com/" CACHE STRING "Web site the DNS setup guide opens for Spaceship")
set(QUILLHAVEN_NAMECHEAP_URL "https://www.namecheap.com/" CACHE STRING "Web site the DNS setup guide opens for Namecheap")

# Bearer tokens must never travel in the clear: only HTTPS, or plain HTTP to a loopback host.
function(quillhaven_check_secure_url name value)
  if(value MATCHES "^https://[^/]+")
    return()
  endif()
  if(value MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?(/.*)?$")
    return()
  endif()
  message(FATAL_ERROR "${name} must be an https:// address or a loopback http:// address, got '${value}'")
endfunction()
quillhaven_check_secure_url(QUILLHAVEN_API_BASE_URL "${QUILLHAVEN_API_BASE_URL}")
quillhaven_check_secure_url(QUILLHAVEN_GOOGLE_AUTH_URL "${QUILLHAVEN_GOOGLE_AUTH_URL}")
quillhaven_check_secure_url(QUILLHAVEN_GOOGLE_TOKEN_URL "${QUILLHAVEN_GOOGLE_TOKEN_URL}")
if(NOT QUILLHAVEN_AGENT_ENDPOINT STREQUAL "")
  quillhaven_check_secure_url(QUILLHAVEN_AGENT_ENDPOINT "${QUILLHAVEN_AGENT_ENDPOINT}")
endif()

include(GNUInstallDirs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.hpp.in ${CMAKE_BINARY_DIR}/generated/quillhaven/settings.hpp @ONLY)
