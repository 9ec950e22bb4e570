#pragma once
// Records the addresses the desktop is asked to open (installed with
// QDesktopServices::setUrlHandler(scheme, &catcher, "open")).
#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};
