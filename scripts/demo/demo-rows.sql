-- Receipts with four items each until the POLOZKY table has @ITEMS@ rows.
set term ^;
execute block as
  declare i integer = 0;
  declare u integer = 0;
begin
  while (i < @ITEMS@) do begin
    if (mod(i, 4) = 0) then begin
      u = i / 4;
      insert into UCTENKY values (:u, dateadd(:u second to timestamp '2024-01-15 08:00:00'),
        'POKLADNA' || (mod(:u, 3) + 1), mod(:u, 3) + 1, 0,
        'Účtenka č. ' || :u || ', obsluhoval: ' || uuid_to_char(gen_uuid()));
    end
    insert into POLOZKY values (:i, :u, mod(:i, 8) + 1, 1 + mod(:i, 3), 42.90 + mod(:i, 150),
      lpad('', 600, 'Příliš žluťoučký kůň úpěl ďábelské ódy. ') || uuid_to_char(gen_uuid())
      || uuid_to_char(gen_uuid()) || ' ' || :i);
    i = i + 1;
  end
end^
set term ;^
commit;
