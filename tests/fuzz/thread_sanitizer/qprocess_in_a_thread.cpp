// Why ThreadSanitizer is not among the project's checks, in a dozen lines without the game: the
// speech starts the synthesizer with QProcess in a worker thread, as this does. Qt starts the child
// vfork-like, in the parent's memory, and ThreadSanitizer takes what the child does for the parent:
// the next thread this program starts stops it with "starting new threads after multi-threaded
// fork is not supported" (status 66). TSAN_OPTIONS=die_after_fork=0 lets it go on in the state it
// says it does not support. Not built with the project:
//   g++ -std=c++20 -g -fsanitize=thread -fPIC qprocess_in_a_thread.cpp $(pkg-config --cflags --libs Qt6Core)
//   ./a.out; echo $?
#include <QProcess>

#include <thread>

int main()
{
    std::thread synthesizer([] {
        for (int i = 0; i < 50; ++i) {
            QProcess process;
            process.start(QStringLiteral("true"), {});
            process.waitForFinished();
        }
    });
    for (int i = 0; i < 50; ++i)
        std::thread([] {}).join();
    synthesizer.join();
}
