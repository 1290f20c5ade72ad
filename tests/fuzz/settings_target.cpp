// The player's settings: the settings file and the command line, read together in a temporary
// folder that is also the working folder (--scores creates the folders it names, relative to it).
// The input is the settings file, a NUL byte, then the arguments separated by NUL bytes. Inputs
// with a '/' in an argument or a value of the file are passed over: such a path could make folders
// anywhere on the machine.

#include "FuzzTarget.h"

#include "core/settings/CommandLine.h"
#include "core/settings/HelpText.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

using mogura::fuzz::contentOf;
using mogura::fuzz::expect;

namespace {

// The name put in front of the fuzzed arguments, where argv[0] would be, both for the checked
// start and for the start that reads the saved settings back.
const QString kProgram = QStringLiteral("onsei-mogura");

// The fuzz input taken apart: the bytes before the first NUL are the settings file, and each
// NUL-separated piece after it is one argument, read as UTF-8.
struct Input {
    QByteArray settingsFile;
    QStringList arguments;  // without the program's name
};

// The first part is always the settings file, and the rest become arguments in order. An input
// with no NUL byte is all settings file with no arguments, and "a\0\0b" gives the file "a" and the
// arguments "" and "b".
Input split(const QByteArray& bytes)
{
    QList<QByteArray> parts = bytes.split('\0');
    Input input{parts.takeFirst(), {}};
    for (const QByteArray& part : parts)
        input.arguments << QString::fromUtf8(part);
    return input;
}

// A '/' in any argument counts, whether or not it belongs to an option. The file is read through
// QSettings as an INI file, and a list value is joined with commas before the search, so a '/' in
// a single item of a list is found too.
bool namesAPlaceOutside(const Input& input, const QString& settingsPath)
{
    for (const QString& argument : input.arguments) {
        if (argument.contains(u'/'))
            return true;
    }
    QSettings file(settingsPath, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        const QVariant value = file.value(key);
        if (value.toString().contains(u'/') || value.toStringList().join(u',').contains(u'/'))
            return true;
    }
    return false;
}

// Every option of the program, from its own --help, and whether it takes a value.
const std::map<QString, bool>& programOptions()
{
    // Built once, on first use, from the English help, because the option table is the same for
    // every input.
    static const std::map<QString, bool> options = [] {
        std::map<QString, bool> found;
        // Matches help rows indented by two spaces: an optional "-x, " short form, then the long
        // name, then a word when the option takes a value. A row such as "  --save" would give
        // save with no value.
        static const QRegularExpression row(QStringLiteral("^  (?:-(\\w), )?--([\\w-]+)( \\S+)?"));
        for (const QString& line : mogura::helpText(mogura::Language::English, QString()).split(u'\n')) {
            const QRegularExpressionMatch match = row.match(line);
            if (!match.hasMatch())
                continue;
            if (match.hasCaptured(1))
                found[match.captured(1)] = false;
            found[match.captured(2)] = match.hasCaptured(3);
        }
        return found;
    }();
    return options;
}

// "--name" or "-name" (the game reads single-dash words as long options), or "-h" and the like.
std::optional<QString> optionNamed(const QString& argument)
{
    // "--" is tried before "-". A single-dash word like "-save" falls through to the second try.
    // The whole rest of the argument must be a key, so "--save=x" matches nothing.
    for (const QString& dashes : {QStringLiteral("--"), QStringLiteral("-")}) {
        if (argument.startsWith(dashes) && programOptions().count(argument.mid(dashes.size())))
            return argument.mid(dashes.size());
    }
    return std::nullopt;
}

// An option that takes a value, written alone, followed by one of the program's own options.
bool optionFollowedByAnOption(const QStringList& arguments)
{
    // Stopping at i + 1 keeps the pair in range, and a value option in last place is left to the
    // program. at() cannot throw here, because optionNamed returns only names the map holds.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const auto option = optionNamed(arguments[i]);
        if (option && programOptions().at(*option) && optionNamed(arguments[i + 1]))
            return true;
    }
    return false;
}

// Every entry under the folder, hidden ones and those in subfolders included, sorted so that two
// listings compare as lists.
QStringList everythingIn(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

// Paths must come back absolute, so a relative name from the command line passes only once it has
// been resolved against the working folder.
void expectSensible(const mogura::PlayerSettings& settings)
{
    expect(settings.speed >= mogura::PlayerSettings::kSlowest && settings.speed <= mogura::PlayerSettings::kFastest,
           "the speed is in its range");
    expect(settings.volume >= 0 && settings.volume <= 100, "the volume is in its range");
    expect(settings.leadInSeconds >= 0 && settings.leadInSeconds <= mogura::PlayerSettings::kLongestLeadInSeconds,
           "the lead-in is in its range");
    expect(settings.voice.isEmpty() || (QFileInfo(settings.voice).isAbsolute() && QFileInfo(settings.voice).isFile()),
           "a voice is an existing file, by its absolute path");
    expect(settings.scores.isEmpty()
               || (QFileInfo(settings.scores).isAbsolute() && QFileInfo(settings.scores).absoluteDir().exists()),
           "a high-score file is an absolute path in an existing folder");
}

void check(const Input& input, const QString& settingsPath)
{
    // The caller has made the temporary work folder current, so the listing covers exactly what
    // this start could create.
    const QString folder = QDir::currentPath();
    const QStringList before = everythingIn(folder);
    const mogura::StartRequest request =
        mogura::readPlayerSettings(QStringList{kProgram} + input.arguments, settingsPath, mogura::Language::English);
    const bool played = request.outcome == mogura::StartRequest::Outcome::Play;

    expect(played || (!request.text.isEmpty() && request.text.endsWith(u'\n')), "what is printed is a whole line");
    expect(request.exitStatus() == (request.outcome == mogura::StartRequest::Outcome::Refuse ? 2 : 0),
           "a refused command line ends with status 2, the others with 0");
    // Only such pairs are checked for refusal; other command lines may end with any outcome.
    if (optionFollowedByAnOption(input.arguments))
        expect(request.outcome == mogura::StartRequest::Outcome::Refuse,
               "an option's value is never one of the program's own options");
    // Any outcome other than Play must leave both the folder tree and the settings file byte for
    // byte as they were.
    if (!played) {
        expect(everythingIn(folder) == before, "a command line that does not play makes no file or folder");
        expect(contentOf(settingsPath) == input.settingsFile, "a command line that does not play writes no settings");
        return;
    }
    expectSensible(request.settings);
    // "--save" and "-save" both count, because the match goes through optionNamed.
    const bool saveAsked = std::any_of(input.arguments.begin(), input.arguments.end(),
                                       [](const QString& argument) { return optionNamed(argument) == u"save"; });
    const bool changed = contentOf(settingsPath) != input.settingsFile;
    expect(saveAsked || !changed, "the settings file changes only with --save");
    if (!changed)
        return;
    // The next start gets no arguments, so it plays only with what was saved. Equality shows that
    // the write kept every setting this start played with.
    const mogura::StartRequest next = mogura::readPlayerSettings({kProgram}, settingsPath, mogura::Language::English);
    expect(next.outcome == mogura::StartRequest::Outcome::Play && next.settings == request.settings,
           "the settings saved are the ones the next start plays with");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input = split(mogura::fuzz::bytesOf(data, size));
    QTemporaryDir home;
    expect(home.isValid(), "a temporary folder can be made");
    // The settings file sits in a config subfolder, which is made first so that writeFile has a
    // folder to write into.
    const QString settingsPath = home.filePath(QStringLiteral("config/onsei-mogura.conf"));
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    mogura::fuzz::writeFile(settingsPath, input.settingsFile);
    // Skipped inputs return before the working folder changes, so they leave the process as it
    // was.
    if (namesAPlaceOutside(input, settingsPath))
        return 0;
    const QString working = home.filePath(QStringLiteral("work"));
    QDir().mkpath(working);
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process, so it is restored on both paths. The catch
    // puts it back before rethrowing the failed expectation, and the next input then starts from
    // the folder it had.
    QDir::setCurrent(working);
    try {
        check(input, settingsPath);
    } catch (...) {
        QDir::setCurrent(previous);
        throw;
    }
    QDir::setCurrent(previous);
    return 0;
}
