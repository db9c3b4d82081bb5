// Loopback listen addresses (see ListenAddress.h).
#include "app/ListenAddress.h"

#include <asio/ip/address.hpp>

namespace appserver {

bool IsLoopbackAddress(const std::string &address)
{
    std::error_code error;
    const asio::ip::address a = asio::ip::make_address(address, error);
    if (error)
        return false;
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
    return a.is_loopback();
}

} // namespace appserver
