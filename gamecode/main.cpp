// The varnock program: the entry point answers --help and --version, and
// otherwise hands over to WinMain.
#include "command_line.h"
#include "winmain2.h"

int main(int argc, char** argv)
{
    int answered = command_line_answer(argc, argv, stdout, stderr);
    if (answered != COMMAND_LINE_PLAY)
        return answered;
    return WinMain(GetModuleHandle(nullptr), nullptr, (char*)"", SW_SHOWDEFAULT);
}
