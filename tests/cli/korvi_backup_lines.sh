# Sourced by the end-to-end table and the window's test under Wine: what a
# backup with gbak's round trip (GBAKBefore=1) on the demo installation shows
# in the pane, after its first line (which names the action), in order, but
# for the lines that name paths; the services it starts again (the numbered
# ORM clients stay stopped: the program never starts them again); and the
# check of lines in order; and the event log's entries as Wine prints them.
korvi_backup_lines=(
  "Zastavuji službu: KorviNetService"
  "Zastavuji službu: Klient Korvi Order"
  "Odhlašuji klienty Korvi Order"
  "Zastavuji službu: Korvi - databázový server"
  "Zastavuji službu: Korvi - tiskový server"
  "Zastavuji službu: Firebird Server Korvi Instance"
  "Provedení Firebird GBAK"
  "Nezálohovat: *.7z;.\\backup\\*.*;*.FDBBAK"
  "------------"
  "1/3 Záloha programů...OK"
  "2/3 Záloha dat...OK"
  "3/3 Kompletace zálohy...OK"
  "Záloha dokončena..."
  "Startuji službu: Firebird Server Korvi Instance"
  "Startuji službu: Korvi - databázový server"
  "Startuji službu: Korvi - tiskový server"
  "Startuji službu: KorviNetService"
  "Dokončeno."
)
korvi_restarted_services=(FirebirdServerKorviInstance KorviServerSvc KorviPrnServerSvc KorviNetService)

# The lines given appear in this order in FILE (whole lines, CRs at their end ignored).
file_lines_in_order() {  # FILE LINE...
  local file=$1 line n=0
  shift
  for line in "$@"; do
    n=$(WANT=$line awk -v from="$n" '{ sub(/\r+$/, "") } NR > from && $0 == ENVIRON["WANT"] { print NR; exit }' "$file")
    [[ -n $n ]] || { echo "  missing in order: $line"; return 1; }
  done
}

# The entries a program wrote to the event log, one "TYPE MESSAGE TEXT" line
# each (TYPE 0004 information, 0002 warning, 0001 error), from its
# output under WINEDEBUG=-all,+eventlog,fixme+advapi: Wine keeps no event
# log, it prints each ReportEventW call, its type and message number on one
# line and its text (escaped, cut after about 290 characters) on the next.
event_entries() {  # OUTPUT_FILE
  perl -CO -ne '
    if (/fixme:advapi:ReportEventW \([^,]*,0x(\w+),0x\w+,0x(\w+),/) { ($type, $id) = ($1, $2); next }
    next unless /:eventlog:ReportEventW L"(.*)"(?:\.\.\.)?\r?$/;
    (my $text = $1) =~ s/\\([0-9a-f]{4})|\\(.)/defined $1 ? chr(hex $1) : $2/ge;
    print "$type $id $text\n";' "$1"
}
