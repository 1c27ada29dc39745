#pragma once
// The client's own words in its three interface languages (1 Portuguese, 2 Spanish,
// 3 English), as the module's screens speak them. A number outside 1..3 gives Portuguese.

#include <QString>

enum class HostText {
    MenuFile,
    MenuResync,
    MenuQuit,
    MenuPurchasing,
    ActionModal,
    ActionFree,
    Heading,
    Hint,
    LabelDatabase,
    LabelUser,
    LabelCompany,
    LabelLanguage,
    LabelModule,
    ModuleLoaded,
    ModuleNotLoaded,
    StatusUserOnDatabase,  // %1 user, %2 database file
    FailureSync,
    FailureOpenScreen,
    FailureStart,
    FailureDetails,
    SettingEmpty,       // %1 setting
    DatabaseMissing,    // %1 file
    GeneratorMissing,   // %1 file
    GeneratorFailed,    // %1 file
    OptionNeedsValue,   // %1 option
    OptionBadLanguage,  // %1 value
    OptionUnknown,      // %1 option
    OptionUnexpected,   // %1 argument
    OptionEmptyUser,
    HelpUsage,
    HelpDescription,
    HelpOptions,
    HelpDatabase,
    HelpUser,
    HelpLanguage,
    HelpModule,
    HelpNoCreate,
    HelpHelp,
    HelpEnvironment,
    ValueFile,
    ValueName,
    HelpPostgres,
    ValueConninfo,
    OptionDatabaseAndPostgres,
    OptionBadDriver,  // %1 value
    ConninfoHoldsPassword,
    ConninfoLineBreak,
    ServerUnreachable,  // %1 conninfo
    LogonDenied,        // %1 user
    ErpMissing,         // %1 conninfo
    ConnectionLost,
    CannotConnect,  // %1 database file or conninfo
    LabelServer,
    RolePasswordRefused,
    AccountLocked,  // %1 user
    LogonTitle,
    LogonPrompt,
    LogonUser,
    LogonPassword,
    LogonLanguage,
    LogonOk,
    LogonCancel,
    LogonRefused,
    LogonNeedsUser,
    LogonNeedsPassword,
    LogonWait,           // %1 seconds
    DemoCreating,        // %1 file
    DemoElapsed,         // %1 seconds
    NotADatabase,        // %1 file
    DatabaseUnreadable,  // %1 file
    DatabaseReadOnly,    // %1 file
    PasswordNeedsDisplay,
    PlantOutdated,  // %1 file
    Count
};

QString hostText(HostText text, int language);
QString languageName(int language);
