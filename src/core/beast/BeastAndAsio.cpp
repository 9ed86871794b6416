// Beast and Asio (with its TLS streams), compiled once for the whole project: every
// translation unit is built with BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION (top-level CMakeLists.txt), so their non-template
// code lives here instead of in each file that includes them. Link aidra_core_beast
// wherever Beast or Asio is used.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
