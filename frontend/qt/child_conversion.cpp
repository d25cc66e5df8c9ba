/*
 * Both ends of a conversion run in a separate process. convert_in_child() passes the path and four
 * numbers on the command line, and convert_one() reads them back in the same order; the result
 * returns as the exit code and the printed lines through standard output.
 */
#include "child_conversion.h"

#include <cstdio>
#include <cstdlib>

#include <QProcess>
#include <QStringList>

namespace kolvar {

int convert_one(ConvertEntry convert, char **arguments) {
    int option[4];
    for (int i = 0; i < 4; ++i)
        option[i] = std::atoi(arguments[1 + i]);
    const int result = convert(arguments[0], option[0], option[1], option[2], option[3]);
    std::fflush(stdout);
    // The library reports success as nonzero, an exit code as 0, so the meaning is turned round
    // here.
    return result != 0 ? 0 : 1;
}

core::Converted convert_in_child(const QString &program, const QString &path,
                                 const core::ConvertArguments &a) {
    QProcess child;
    child.setProgram(program);
    // The path goes to the child in the file-system encoding, as it goes to the library.
    child.setArguments({QString::fromLatin1(kConvertOneArgument), path,
                        QString::number(a.elastic_to_machine), QString::number(a.systems),
                        QString::number(a.no_board), QString::number(a.keep_press_line)});
    child.setStandardInputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    core::Converted done;
    child.start();
    if (!child.waitForStarted(-1))
        return done;
    // Blocks the calling thread without a time limit.
    child.waitForFinished(-1);
    const QByteArray printed = child.readAllStandardOutput();
    done.printed.assign(printed.constData(), static_cast<size_t>(printed.size()));
    // The exit code counts only after a normal exit, so a crash is a failure.
    done.result = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? 1 : 0;
    return done;
}

}  // namespace kolvar
