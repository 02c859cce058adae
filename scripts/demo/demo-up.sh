# Sourced by scripts/run.sh and scripts/window-picture.sh, with $root (the
# checkout) and $build (the build folder) set: the demo Korvi installation in
# $TRESORIO_DEMO_DIR, else the user's data folder, made on the first run;
# the program's environment for it exported ($demo, $generator set), and its
# services started, to be stopped again when the calling script ends.
demo=${TRESORIO_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tresorio-demo}
generator=$root/scripts/demo/korvi-demo.sh
if [[ ! -f $demo/demo.conf ]]; then
  echo "== Vytvářím ukázkovou instalaci Korvi v $demo"
  bash "$generator" create "$demo" --regedit "$build/bin/tresorio-regedit"
fi
eval "$(bash "$generator" env "$demo")"
trap 'echo "== Zastavuji služby ukázkové instalace"; bash "$generator" stop "$demo"' EXIT
echo "== Spouštím služby ukázkové instalace"
bash "$generator" start "$demo" --watch $$
