#include "platform/global_hotkey.h"

namespace blankwatch {

bool hotkey_key_supported(int key)
{
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= HOTKEY_F1 && key <= HOTKEY_F24) ||
           (key >= HOTKEY_PAUSE && key <= HOTKEY_PAGE_DOWN);
}

}  // namespace blankwatch
