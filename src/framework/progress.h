// The one progress call of long operations. Position >= 0 sets the position;
// negative positions are commands (-1 advance, -2 keep, -9 visible?, -10
// stopped?, ...). Answers true to go on, false to stop.
#pragma once
#include <string>

namespace tresorio {

enum TProgressAbort { paNoChange = 0, paEnabled = 1, paDisabled = 2 };

bool GlobalProgress(int position, int max, const std::string& text, TProgressAbort abort = paNoChange);
bool GlobalProgressStopped();
bool GlobalProgressHide(bool keepTaskBar = false);

}  // namespace tresorio
