#include "platform/qt/registry.h"

#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/qt/user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace platform {
namespace {

QString ToQ(const std::wstring& text) { return QString::fromStdWString(text); }

struct KeyPlace {
    QString file;
    QString group;
};

std::optional<KeyPlace> PlaceOf(const std::wstring& subKey) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : subKey) {
        if (c == L'\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    if (parts.size() < 3 || QString::compare(ToQ(parts[0]), QStringLiteral("Software"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (const auto& p : parts)
        if (p == L"." || p == L".." || p.find(L'/') != std::wstring::npos)
            return std::nullopt;

    const std::filesystem::path config = UserConfigFolder();
    if (config.empty())
        return std::nullopt;  // no home folder: no private place for the settings
    KeyPlace place;
    place.file = QString::fromStdWString(PathText(config)) + u'/' + ToQ(parts[1]) + u'/' + ToQ(parts[2]) +
                 QStringLiteral(".conf");
    QStringList groups;
    for (std::size_t i = 3; i < parts.size(); ++i)
        groups << ToQ(parts[i]);
    place.group = groups.join(u'/');
    return place;
}

std::filesystem::path FileOf(const KeyPlace& place) { return PathFromText(place.file.toStdWString()); }

// A settings file another user owns is not read: it could name a database of theirs.
bool IsForeign(const KeyPlace& place) {
    struct stat info {};
    return ::stat(FileOf(place).c_str(), &info) == 0 && info.st_uid != ::geteuid();
}

// Before a write: the file's folder private to the user, the file there and private (a file
// made by the write itself would take the wider modes of the process), and owned by the user.
bool PrepareWrite(const KeyPlace& place) {
    const std::filesystem::path file = FileOf(place);
    try {
        MakePrivateFolder(file.parent_path());
        ::close(OpenPrivateFile(file, O_WRONLY | O_CREAT));
        return true;
    } catch (const std::wstring&) {
        return false;
    }
}

// Opens the settings file of a key with its group entered.
struct OpenKey {
    explicit OpenKey(const KeyPlace& place) : file(FileOf(place)), settings(place.file, QSettings::IniFormat) {
        if (!place.group.isEmpty())
            settings.beginGroup(place.group);
    }
    long Flush() {
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return kRegistryWriteFailed;
        // The rewrite replaces the file; the new one stays private too.
        try {
            KeepFilePrivate(file);
        } catch (const std::wstring&) {
            return kRegistryWriteFailed;
        }
        return kRegistryOk;
    }
    std::filesystem::path file;
    QSettings settings;
};

}  // namespace

std::filesystem::path RegistryFileOf(const std::wstring& subKey) {
    const auto place = PlaceOf(subKey);
    return place ? FileOf(*place) : std::filesystem::path();
}

long WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text) {
    const auto place = PlaceOf(subKey);
    if (!place)
        return kRegistryBadKey;
    if (!PrepareWrite(*place))
        return kRegistryWriteFailed;
    OpenKey key(*place);
    key.settings.setValue(ToQ(valueName), ToQ(text));
    return key.Flush();
}

long ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName, std::wstring& out) {
    const auto place = PlaceOf(subKey);
    if (!place)
        return kRegistryBadKey;
    if (IsForeign(*place))
        return kRegistryNotFound;
    OpenKey key(*place);
    const QVariant value = key.settings.value(ToQ(valueName));
    if (!value.isValid())
        return kRegistryNotFound;
    // A hand-edited value with unquoted commas comes back as a list: it is still one text.
    if (value.typeId() == QMetaType::QStringList)
        out = value.toStringList().join(u',').toStdWString();
    else if (value.canConvert<QString>())
        out = value.toString().toStdWString();
    else
        return kRegistryNotFound;
    return kRegistryOk;
}

long WriteRegistryDword(const std::wstring& subKey, const std::wstring& valueName, std::uint32_t value) {
    const auto place = PlaceOf(subKey);
    if (!place)
        return kRegistryBadKey;
    if (!PrepareWrite(*place))
        return kRegistryWriteFailed;
    OpenKey key(*place);
    // Stored as the signed number the program reads back, so -1 reads as -1 in the file too.
    key.settings.setValue(ToQ(valueName), static_cast<qint32>(value));
    return key.Flush();
}

long ReadRegistryDword(const std::wstring& subKey, const std::wstring& valueName, std::uint32_t& out) {
    out = 0;
    const auto place = PlaceOf(subKey);
    if (!place)
        return kRegistryBadKey;
    if (IsForeign(*place))
        return kRegistryNotFound;
    OpenKey key(*place);
    const QVariant value = key.settings.value(ToQ(valueName));
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return kRegistryNotFound;
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < -2147483648LL || number > 4294967295LL)
        return kRegistryNotFound;
    out = static_cast<std::uint32_t>(number);
    return kRegistryOk;
}

long DeleteRegistryValue(const std::wstring& valueName, const std::wstring& subKey) {
    const auto place = PlaceOf(subKey);
    if (!place)
        return kRegistryBadKey;
    if (!QFileInfo::exists(place->file))
        return kRegistryNotFound;
    if (!PrepareWrite(*place))
        return kRegistryWriteFailed;
    OpenKey key(*place);
    if (!key.settings.contains(ToQ(valueName)))
        return kRegistryNotFound;
    key.settings.remove(ToQ(valueName));
    return key.Flush();
}

}  // namespace platform
