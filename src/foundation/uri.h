// Addresses for the system's handlers: a file path as a file: URI.
#pragma once

#include <filesystem>
#include <string>

namespace linkwacht {

// "file://" and the absolute path in URI form: forward slashes, a Windows
// drive after a third slash, a network share's server as the host, and every
// byte of the UTF-8 text outside the unreserved characters percent-encoded.
std::string file_uri(const std::filesystem::path& absolute_path);

}  // namespace linkwacht
