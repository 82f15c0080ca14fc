/*
 * Supplies the fonts and glyph strings that the controls paint with. The first request for a font
 * settles both family names in loadedFonts(), and later requests reuse them, so the application
 * object must exist before that first call. materialIcon() only maps a name to a character; the
 * character shows its icon when drawn in materialIconFont().
 */
#include "ui/material/materialicons.h"

#include <QFontDatabase>
#include <QHash>

namespace {
const QString iconFontFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
const QString robotoFolder = QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/");

// The defaults serve twice: as the names looked up in the system and as the fallback when no file
// can be loaded.
struct LoadedFonts {
    QString iconFamily = QStringLiteral("Material Icons");
    QString robotoFamily = QStringLiteral("Roboto");
};

QString firstFamily(int fontId, const QString &fallback)
{
    // A font that failed to load has the id -1, for which the list is empty, so the caller keeps
    // the name it passed in.
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    return families.isEmpty() ? fallback : families.first();
}

const LoadedFonts &loadedFonts()
{
    // The installed fonts are known to the system already; reading the files again only costs
    // start-up time. They are added by file where the system does not list them.
    static const LoadedFonts fonts = [] {
        LoadedFonts loaded;
        if (!QFontDatabase::hasFamily(loaded.iconFamily)) {
            loaded.iconFamily = firstFamily(QFontDatabase::addApplicationFont(iconFontFile), loaded.iconFamily);
        }
        if (!QFontDatabase::hasFamily(loaded.robotoFamily)) {
            // Each face is a file of its own. The last one that loads decides the family name; a
            // face that fails leaves the name found so far.
            for (const char *face :
                 {"Roboto-Regular.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf", "Roboto-Light.ttf"}) {
                loaded.robotoFamily = firstFamily(QFontDatabase::addApplicationFont(robotoFolder + QLatin1String(face)),
                                                  loaded.robotoFamily);
            }
        }
        return loaded;
    }();
    return fonts;
}

char32_t codepointOf(const QString &name)
{
    // The icons the player draws; the font package lists its names only in a stylesheet.
    static const QHash<QString, char32_t> known{
        {QStringLiteral("open_in_browser"), 0xe89d}, {QStringLiteral("pause"), 0xe034},
        {QStringLiteral("play_arrow"), 0xe037},      {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("refresh"), 0xe5d5},         {QStringLiteral("dark_mode"), 0xe51c},
        {QStringLiteral("light"), 0xf02a},           {QStringLiteral("history"), 0xe889},
        {QStringLiteral("bedtime"), 0xef44},         {QStringLiteral("star"), 0xe838},
        {QStringLiteral("star_border"), 0xe83a},     {QStringLiteral("send"), 0xe163},
        {QStringLiteral("content_copy"), 0xe14d},
    };
    // 0 marks an unknown name, which materialIcon() turns into an empty string, so nothing is
    // drawn for it.
    return known.value(name, 0);
}
} // namespace

QFont materialIconFont(int pixelSize)
{
    QFont font(loadedFonts().iconFamily);
    font.setPixelSize(pixelSize);
    // Without merging, a character the icon font lacks is not borrowed from some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString materialIcon(const QString &name)
{
    const char32_t codepoint = codepointOf(name);
    // The length of 1 matters: the code point is a single variable with no terminator after it.
    return codepoint ? QString::fromUcs4(&codepoint, 1) : QString();
}

QFont robotoFont(int pixelSize, int weight)
{
    QFont font(loadedFonts().robotoFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont labelFont(int pixelSize)
{
    QFont font = robotoFont(pixelSize, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return font;
}
