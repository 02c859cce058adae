// A fatal end of the window program is shown in an error box before the
// process ends, whether the window's thread or an action's worker meets it.
#include "gui/qt_messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "framework/err.h"

namespace tresorio::gui {
namespace {

// Answers the first modal box that opens, after writing what it shows to
// standard error (where the death test reads it).
void AnswerTheBoxOnceItOpens() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        timer->stop();
        std::fprintf(stderr, "BOX %s: %s\n", box->windowTitle().toUtf8().constData(),
                     box->text().toUtf8().constData());
        std::fflush(stderr);
        box->accept();
    });
    timer->start(10);
}

TEST(FatalExitBox, TheTextIsShownInABoxBeforeTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "worker thread" : "window's thread");
        EXPECT_EXIT(
            {
                InstallFatalExitBox();
                AnswerTheBoxOnceItOpens();
                if (!fromWorker) FatalAppExitQV("Nenalezen /x/korvi.ini !");
                std::thread worker([] { FatalAppExitQV("Nenalezen /x/korvi.ini !"); });
                QEventLoop().exec();  // the window's message loop, which shows the box
            },
            ::testing::ExitedWithCode(1),
            // The box first, then the line on standard error as the process ends.
            "BOX Chyba\\.\\.\\.: Nenalezen /x/korvi\\.ini !\n.*Nenalezen /x/korvi\\.ini !\n$");
    }
}

}  // namespace
}  // namespace tresorio::gui
