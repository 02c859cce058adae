// demo-password [--ini FILE] [--decode]
// Reads one password from standard input (the line without its line end) and
// writes it encoded with the encoder configured in FILE's [Firebird] section
// (else in $TRESORIO_INI_FILE, the settings ini the program is given; else the
// encoder's defaults), or decodes an encoded one.
// The password travels on standard input, never on a command line.
#include <cstdlib>
#include <iostream>
#include <string>

#include "db/password_encoder.h"

int main(int argc, char** argv) {
    std::string ini;
    bool decode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ini" && i + 1 < argc) {
            ini = argv[++i];
        } else if (arg == "--decode") {
            decode = true;
        } else {
            std::cerr << "usage: demo-password [--ini FILE] [--decode] < password\n";
            return 2;
        }
    }
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const char* env = std::getenv("TRESORIO_INI_FILE"); ini.empty() && env) ini = env;
    const tresorio::TPasswordCodec codec = ini.empty() ? tresorio::TPasswordCodec{} : tresorio::PasswordCodecFromSettings(ini);
    std::string result;
    if (decode) {
        if (!tresorio::DecodePassword(line, codec, result)) {
            std::cerr << "demo-password: not an encoded password\n";
            return 1;
        }
    } else {
        result = tresorio::EncodePassword(line, codec);
    }
    std::cout << result << '\n';
    return std::cout ? 0 : 1;
}
