#include <QDir>
#include <QGuiApplication>
#include <QIcon>

#include "app/logo_file.h"
#include "app/velmora_clicks.h"

void VelmoraClicks::load_logo() {
    face.icon_base_img = app::decode_rgba(QDir(app::data_folder()).filePath(app::kLogoFileName));
    // A missing or undecodable logo leaves both images empty: the face simply has no logo.
    // The windows' icon is the 48 by 48 image itself; the face's copy is made at the screen's
    // pixel density, and later copies at other sides never become the icon.
    const QPixmap icon = app::logo_pixmap(face.icon_base_img, 48, 1.0);
    const double ratio = root->devicePixelRatioF();
    // At the usual ratio 1 the face's copy is the icon itself: one resample, not two.
    face.icon_img = ratio == 1.0 ? icon : app::logo_pixmap(face.icon_base_img, 48, ratio);
    if (!icon.isNull()) {
        root->setWindowIcon(QIcon(icon));
        QGuiApplication::setWindowIcon(QIcon(icon));
    }
}
