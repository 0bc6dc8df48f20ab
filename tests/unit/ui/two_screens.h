#pragma once
// Runs the current test on two offscreen screens side by side, the right one at twice the
// device pixel ratio.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// The offscreen platform takes its screens from a file only at start: the test runs again in
// a child process with two screens side by side, the right one at twice the ratio. True in
// the child, where the test's body is to run; in the parent, the child's result is checked.
inline bool on_two_screens() {
    if (!qEnvironmentVariableIsEmpty("VELMORA_TWO_SCREENS"))
        return true;
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1000, "height": 800},
        {"name": "right", "x": 1000, "y": 0, "width": 1600, "height": 1200}]})");
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    env.insert("QT_SCREEN_SCALE_FACTORS", "left=1;right=2");
    env.insert("VELMORA_TWO_SCREENS", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    EXPECT_TRUE(child.waitForFinished(120'000));
    const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return false;
}
