// Windows buttons always show the text they are given.
#include "platform/StockButtons.h"

namespace velmora::platform {

void ShowOwnButtonText(void*, const std::string&)
{}

} // namespace velmora::platform
