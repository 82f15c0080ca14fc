#pragma once

#include "station/picturedecoder.h"
#include "station/picturestore.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class CoverPicture;
class StationStatus;
class ElidedText;
class IconButton;
class QAction;
class QLabel;
class UrlLauncher;

// The moderator's picture on air, the title (a click searches for it) with the buttons for the
// titles played before and for marking this one ("Merken") beside it, and the moderator's name,
// as the station status has them. The
// picture keeps its natural size up to the column's width and maxPictureHeight, and is scaled
// down to fit beyond that; while there is none, the texts move up into its place.
class OnAir final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPictureHeight = 240;
    // What the panel can ever show of a picture: the bounds the picture store keeps pixels in.
    static constexpr QSize pictureBounds{PictureDecoder::maxExtent, maxPictureHeight};

    // markAction marks and unmarks the title on air; the panel's star button shows and triggers it.
    OnAir(const StationStatus &status, UrlLauncher &launcher, const CoverPicture &cover, QAction &markAction,
          QString searchPrefix, QWidget *parent = nullptr);

    // Opens the web search for the current title, if the launcher can open it.
    void search();

    IconButton &historyButton() { return *_historyButton; }
    IconButton &markButton() { return *_markButton; }

signals:
    // The listener asked for the titles played before ("Zuletzt gespielt").
    void historyRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showTitle();
    void showModerator();
    void showPicture();
    void showMark();
    void fitPicture();

    const StationStatus &_status;
    UrlLauncher &_launcher;
    const CoverPicture &_cover;
    const QString _searchPrefix;
    QLabel *_picture;
    ElidedText *_title;
    // Created in the order the keyboard reaches them, as they stand: the star, then the history.
    QAction &_markAction;
    IconButton *_markButton;
    IconButton *_historyButton;
    ElidedText *_moderator;
    // The picture on air, decoded once and cut down to what the panel can ever show.
    std::shared_ptr<const StoredPicture> _shownPicture;
    // The width the shown picture was fitted into; it is scaled again only when that changes.
    int _fittedWidth = -1;
};
