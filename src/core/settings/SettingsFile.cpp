/*
 * Reads and writes the INI settings file through QSettings, matching its keys against the names in
 * settingValues(). Reading walks every key the file holds, reports unknown ones, skips those the
 * command line already gave, and hands each remaining value to its setting's store, collecting
 * every complaint as a sentence in the player's language. Writing takes key and value pairs, and
 * saveSetting builds the one pair for a setting changed in the game through fileEntry, in the same
 * text a store reads back.
 */
#include "core/settings/SettingsFile.h"

#include "core/settings/SettingValues.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace mogura {

namespace {

// The value of a settings file entry as it was written: QSettings turns "a,b" into a list.
QString fileValue(const QVariant& value)
{
    // QSettings reads an unquoted "x,y" back as the list ["x", "y"]; joining with a comma gives
    // the store "x,y" again.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

// A number as the command line takes it: "1.5", "2", "0.25".
QString numberText(double value)
{
    // Six significant digits with 'g' drop trailing zeros, so 2.0 becomes "2" and 1.5 stays "1.5".
    return QString::number(value, 'g', 6);
}

// The settings file's key and value of a setting that changes while the game runs.
std::pair<QString, QString> fileEntry(const PlayerSettings& settings, ChangeableSetting setting)
{
    // Every on/off setting is written as "on" or "off".
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    switch (setting) {
    case ChangeableSetting::Speed:
        return {QStringLiteral("speed"), numberText(settings.speed)};
    case ChangeableSetting::Volume:
        return {QStringLiteral("volume"), QString::number(settings.volume)};
    case ChangeableSetting::Voice:
        return {QStringLiteral("voice"), settings.voice};
    case ChangeableSetting::LeadIn:
        // Auto is written as "auto"; the other two states are on or off by whether the setting is
        // On.
        return {QStringLiteral("lead-in"), settings.leadIn == LeadIn::Auto ? QStringLiteral("auto")
                                                                         : onOff(settings.leadIn == LeadIn::On)};
    case ChangeableSetting::LeadInSeconds:
        return {QStringLiteral("lead-in-seconds"), numberText(settings.leadInSeconds)};
    case ChangeableSetting::Recording:
        // The Recording setting is kept under the key "statistics".
        return {QStringLiteral("statistics"), onOff(settings.statistics)};
    case ChangeableSetting::Spelling:
        return {QStringLiteral("spelling"), spellingName(settings.spelling)};
    }
    return {};
}
} // namespace

QString defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/onsei-mogura/onsei-mogura.conf");
}

QStringList readSettingsFile(const QString& settingsFile, const QStringList& givenNames, PlayerSettings& settings,
                             Language language)
{
    QStringList problems;
    // A missing file gives QSettings no keys, so the loop does not run and the list of problems is
    // empty.
    QSettings file(settingsFile, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        // Each key is looked up by a linear search and compared exactly, case included, with each
        // setting's name.
        const auto known = std::find_if(settingValues().begin(), settingValues().end(),
                                        [&](const SettingValue& setting) { return key == QLatin1String(setting.name); });
        if (known == settingValues().end()) {
            problems << LocalText{"設定ファイル %1 の「%2」は知らない設定です。使いません。",
                                     "The settings file %1 has an unknown setting '%2'; it is left aside."}
                                    .in(language)
                                    .arg(settingsFile, key);
            continue;
        }
        // A setting the command line gave keeps that value for the run, so the file's value is not
        // even checked.
        if (givenNames.contains(key))
            continue;
        // A store that rejects the value returns its reason, which is wrapped with the file and
        // the key; the loop goes on, so each bad key adds one problem.
        if (const auto problem = known->store(fileValue(file.value(key)), settings, language))
            problems << LocalText{"設定ファイル %1 の %2: %3。ふつうの値を使います。",
                                     "The settings file %1, %2: %3; the default is used."}
                                    .in(language)
                                    .arg(settingsFile, key, *problem);
    }
    return problems;
}

QString settingsNotSavedMessage(const QString& settingsFile, Language language)
{
    return LocalText{"設定を %1 に保存できませんでした。", "The settings could not be saved to %1."}.in(language).arg(settingsFile);
}

bool writeSettingsFile(const QString& settingsFile, const QList<std::pair<QString, QString>>& values)
{
    // The result of mkpath is not checked here; a folder that could not be made shows up in the
    // status read after sync.
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    // QSettings loads the file as it is on disk now, so every key not in values keeps its current
    // text.
    QSettings file(settingsFile, QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        // No value means the usual one, which the file says by leaving the key out.
        if (value.isEmpty())
            file.remove(key);
        else
            file.setValue(key, value);
    }
    // sync writes at once, not when the object is destroyed, so the status read next reflects this
    // write.
    file.sync();
    return file.status() == QSettings::NoError;
}


std::optional<QString> saveSetting(const QString& settingsFile, const PlayerSettings& settings,
                                   ChangeableSetting setting, Language language)
{
    // Only the one changed setting's entry is written; the rest of the file is left as
    // writeSettingsFile leaves it.
    if (writeSettingsFile(settingsFile, {fileEntry(settings, setting)}))
        return std::nullopt;
    return settingsNotSavedMessage(settingsFile, language);
}

} // namespace mogura
