/*
 * Sends action lines to both the log and the view's pane, and owns the service sequence that jobs
 * stop and restart.
 */
#include "app/korvi_tresorio.h"

#include "app/service_sequence.h"
#include "framework/log.h"
#include "platform/text.h"

namespace tresorio {

TKorviTresorio::TKorviTresorio(TKorviView& view)
    : fView(view), fErrLink(ecoAssignDefaultMessages), fServices(std::make_unique<TServiceSequence>(*this)) {}

TKorviTresorio::~TKorviTresorio() = default;

TKorviServices& TKorviTresorio::Services() { return *fServices; }

void TKorviTresorio::AddLogLine(const std::string& text) {
    GlobalLog(this, 0, text);
    fView.LogAddLine(text);
}

// Trimming drops the final line end, so "OK" turns "2/3 Obnova dat..." into "2/3 Obnova dat...OK".
void TKorviTresorio::AppendToLastLogLine(const std::string& word) { fView.SetLogText(Trim(fView.LogText()) + word); }

}  // namespace tresorio
