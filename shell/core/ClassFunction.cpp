// placeholder, replaced by the helpers implementation
#include "shell/core/ClassFunction.h"
std::string DecodeDeviceText(const uint8_t* bytes, std::size_t length) { return std::string(reinterpret_cast<const char*>(bytes), length); }
