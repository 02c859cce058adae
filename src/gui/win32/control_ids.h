// The command numbers of the main window's controls and menu items.
#pragma once

namespace tresorio::win32ui {

enum TControlId : int {
    idAction0 = 100,  // the four actions: idAction0 + index
    idGo = 200,
    idCancel,
    idRefresh,
    idSetting,
    idSettingsBack,
    idTheme,
    idBackupDir,
    idBackupDirBrowse,
    idTargetFile,
    idTargetFileBrowse,
    idSourceFile,
    idSourceFileBrowse,
    idDefaultDir,
    idDefaultDirBrowse,
    idBackupList,
    idLog,
    idProgress,
    idIncLOG,
    idIncERR,
    idIncSQL,
    idIncFBK,
    idGBAK,
    idMenuDelete = 300,
    idMenuVerify,
    idMenuVerifyDatabase,
    idMenuStyle0 = 400,  // the styles of the style menu: idMenuStyle0 + index
};

}  // namespace tresorio::win32ui
