// Reads one password line as wifi-enroll does; exits 0 when it is the expected one (argv[1]),
// 1 otherwise. The test runs it on a pseudo-terminal.
#include "password_reader.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    return native_platform::readPasswordLine().bytes == argv[1] ? 0 : 1;
}
