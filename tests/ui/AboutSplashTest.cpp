#include <QtTest>

class AboutSplashTest : public QObject {
    Q_OBJECT
  private slots:
    void placeholder() {}
};

QTEST_MAIN(AboutSplashTest)
#include "AboutSplashTest.moc"
