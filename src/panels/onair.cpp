/*
 * Lays out the picture, title and moderator of what is on air, with buttons for marking the title
 * and for the history. Changes arrive as signals from the status, the cover and the mark action,
 * and each leads to a show method that reads the current value anew. The pictures are scaled to
 * the panel's width, so a resize runs the same fitting step as a new cover. Presses go outward to
 * the launcher, the shared action or a signal. The status, cover and action are used by reference
 * and must outlive the panel.
 */
#include "panels/onair.h"

#include "desktop/urllauncher.h"
#include "panels/elidedtext.h"
#include "panels/searchaddress.h"
#include "station/coverpicture.h"
#include "station/picturedecoder.h"
#include "station/stationstatus.h"
#include "ui/material/iconbutton.h"

#include <QAction>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// Used for the row's margins and again in fitPicture() for the width left over, so both must keep
// using this one value.
constexpr int pictureMargin = 20;
} // namespace

OnAir::OnAir(const StationStatus &status, UrlLauncher &launcher, const CoverPicture &cover, QAction &markAction,
             QString searchPrefix, QWidget *parent)
    : QWidget(parent)
    , _status(status)
    , _launcher(launcher)
    , _cover(cover)
    , _searchPrefix(std::move(searchPrefix))
    , _picture(new QLabel(this))
    , _title(new ElidedText(2, 16, this))
    , _markAction(markAction)
    , _markButton(new IconButton(QStringLiteral("star_border"), this))
    , _historyButton(new IconButton(QStringLiteral("history"), this))
    , _moderator(new ElidedText(1, 14, this))
{
    _picture->setObjectName(QStringLiteral("picture"));
    _title->setObjectName(QStringLiteral("title"));
    _moderator->setObjectName(QStringLiteral("moderator"));
    _picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture's width must not hold the panel wide: it follows the panel's width instead.
    _picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Stays hidden until fitPicture() has a pixmap to show.
    _picture->hide();
    _title->setCursor(Qt::PointingHandCursor);
    _title->setActivatable(true);
    _title->setAccessibleDescription(QStringLiteral("Ein Klick sucht im Web nach diesem Titel"));
    _historyButton->setObjectName(QStringLiteral("history"));
    _historyButton->setStandard(true);
    _historyButton->setAccessibleName(QStringLiteral("Zuletzt gespielt"));
    _historyButton->setToolTip(QStringLiteral("Zuletzt gespielt"));
    _markButton->setObjectName(QStringLiteral("mark"));
    _markButton->setStandard(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(pictureMargin, pictureMargin, pictureMargin, 0);
    pictureRow->addWidget(_picture);
    column->addLayout(pictureRow);
    auto *texts = new QGridLayout;
    texts->setContentsMargins(20, 10, 20, 0);
    texts->setSpacing(0);
    texts->setHorizontalSpacing(4);
    texts->addWidget(_title, 0, 0, Qt::AlignTop);
    texts->addWidget(_moderator, 1, 0);
    // Beside the title and the moderator together, so the two lines keep their spacing.
    texts->addWidget(_markButton, 0, 1, 2, 1, Qt::AlignTop);
    texts->addWidget(_historyButton, 0, 2, 2, 1, Qt::AlignTop);
    // The text column takes the spare width, which keeps both buttons at the right edge.
    texts->setColumnStretch(0, 1);
    column->addLayout(texts);
    column->addStretch(1);

    connect(_title, &ElidedText::clicked, this, &OnAir::search);
    connect(_historyButton, &IconButton::clicked, this, &OnAir::historyRequested);
    // The button keeps no mark of its own: a press triggers the action, and the action's changed
    // signal redraws the star through showMark().
    connect(_markButton, &IconButton::clicked, &_markAction, &QAction::trigger);
    connect(&_markAction, &QAction::changed, this, &OnAir::showMark);
    // Each value redraws only its own part: an answer that changes nothing repaints nothing.
    connect(&_status, &StationStatus::textChanged, this, &OnAir::showTitle);
    connect(&_status, &StationStatus::aktivermodChanged, this, &OnAir::showModerator);
    connect(&_cover, &CoverPicture::changed, this, &OnAir::showPicture);
    // The signals tell only of later changes, so the values already present are drawn once here.
    showTitle();
    showModerator();
    showPicture();
    showMark();
}

// The star is filled while the title on air is marked, and the button says what a press does.
void OnAir::showMark()
{
    const bool marked = _markAction.isChecked();
    _markButton->setIconName(marked ? QStringLiteral("star") : QStringLiteral("star_border"));
    _markButton->setEnabled(_markAction.isEnabled());
    const QString does = marked ? QStringLiteral("Nicht mehr merken") : QStringLiteral("Merken");
    _markButton->setAccessibleName(does);
    _markButton->setToolTip(marked ? QStringLiteral("Gemerkt") : QStringLiteral("Titel merken"));
}

void OnAir::search()
{
    const QUrl address = searchAddress(_searchPrefix, _status.text());
    // An address the launcher cannot open makes the click do nothing.
    if (_launcher.canLaunch(address)) {
        _launcher.launch(address);
    }
}

void OnAir::showTitle()
{
    _title->setText(_status.text());
}

void OnAir::showModerator()
{
    _moderator->setText(_status.aktivermod());
    // A screen reader names the picture after the moderator it shows.
    _picture->setAccessibleName(_status.aktivermod());
}

void OnAir::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPicture();
}

void OnAir::showPicture()
{
    _shownPicture = _cover.picture();
    // No available width is ever -1, so a new picture is scaled even when the panel's width has
    // not changed.
    _fittedWidth = -1;
    if (!_shownPicture) {
        _picture->clear();
        _picture->hide();
        return;
    }
    fitPicture();
}

void OnAir::fitPicture()
{
    // A panel 300 wide leaves 300 - 2 * 20 = 260. One 30 wide would give -10, which is raised to 1
    // so that the target width stays positive.
    const int available = std::max(1, width() - 2 * pictureMargin);
    // A resize that changes only the height ends here without scaling again.
    if (!_shownPicture || available == _fittedWidth) {
        return;
    }
    _fittedWidth = available;
    // Scales from the kept original pixels, not from the label's pixmap, so repeated resizing does
    // not add up losses.
    const QImage fitted = PictureDecoder::fittedInto(_shownPicture->pixels, {available, maxPictureHeight});
    _picture->setPixmap(QPixmap::fromImage(fitted));
    // The width policy is Ignored, so only the height is fixed, to that of the scaled picture.
    _picture->setFixedHeight(fitted.height());
    _picture->show();
}
