# Sourced: starts the Wine prefix $WINEPREFIX (made when missing) and one Wine
# server kept alive for it, so that a program starts in a fraction of a second.
# Stop it with "wineserver -k". Takes the Wine program to use (default: wine).
start_wine_prefix() {
  # The prefix first, with its output nowhere: the services Wine starts for it
  # would otherwise keep a pipe of the caller open. Then the server. The first
  # program the server runs starts Wine's services again, and they keep that
  # program's standard streams for as long as the server lives: started by a
  # test, they would hold CTest's pipe open and the test would never end. So
  # a first program runs here, with its streams going nowhere.
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  "${1:-wine}" cmd /c exit </dev/null >/dev/null 2>&1
}
