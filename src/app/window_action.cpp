/*
 * Gives an action's Czech caption by index; an index outside 0 to 3 yields an empty string, never
 * a read past the table.
 */
#include "app/window_action.h"

namespace tresorio {

const char* WindowActionText(int index) {
    static const char* const texts[kWindowActionCount] = {"Zálohovat do adresáře", "Obnovit ze seznamu",
                                                         "Zálohovat do souboru", "Obnovit ze souboru"};
    return index >= 0 && index < kWindowActionCount ? texts[index] : "";
}

}  // namespace tresorio
