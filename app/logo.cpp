#include <QDir>
#include <QGuiApplication>
#include <QIcon>

#include "app/velmora_clicks.h"
#include "logo/logo_file.h"

void VelmoraClicks::load_logo() {
    face.icon_base_img = logo::decode_rgba(QDir(logo::data_folder()).filePath(logo::kLogoFileName));
    // A missing or undecodable logo leaves both images empty: the face simply has no logo.
    // The windows' icon is the 48 by 48 image itself; the face's copy is made at the screen's
    // pixel density, and later copies at other sides never become the icon.
    const QPixmap icon = logo::logo_pixmap(face.icon_base_img, 48, 1.0);
    const double ratio = root->devicePixelRatioF();
    // At the usual ratio 1 the face's copy is the icon itself: one resample, not two.
    face.icon_img = ratio == 1.0 ? icon : logo::logo_pixmap(face.icon_base_img, 48, ratio);
    if (!icon.isNull()) {
        root->setWindowIcon(QIcon(icon));
        QGuiApplication::setWindowIcon(QIcon(icon));
    }
}
