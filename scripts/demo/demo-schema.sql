-- Tables of the demo's point-of-sale database, with a few rows of Czech text.
create table UZIVATELE (ID integer not null primary key, JMENO varchar(60) not null, ROLE varchar(20));
create table ZBOZI (ID integer not null primary key, NAZEV varchar(80) not null, CENA numeric(12,2),
  DPH smallint, POPIS varchar(400));
create table UCTENKY (ID integer not null primary key, DATUM timestamp, POKLADNA varchar(20),
  UZIVATEL_ID integer references UZIVATELE(ID), CELKEM numeric(12,2), POZNAMKA varchar(1000));
create table POLOZKY (ID integer not null primary key, UCTENKA_ID integer references UCTENKY(ID),
  ZBOZI_ID integer references ZBOZI(ID), MNOZSTVI numeric(9,3), CENA numeric(12,2), TEXT varchar(2000));
commit;
insert into UZIVATELE values (1, 'Jiří Novák', 'vedoucí');
insert into UZIVATELE values (2, 'Alžběta Dvořáková', 'pokladní');
insert into UZIVATELE values (3, 'Šimon Černý', 'číšník');
insert into ZBOZI values (1, 'Chléb kmínový', 42.90, 12, 'Pšeničnožitný chléb s kmínem, 1 kg');
insert into ZBOZI values (2, 'Pivo světlé výčepní 0,5 l', 49.00, 21, 'Točené, z tanku');
insert into ZBOZI values (3, 'Svíčková na smetaně', 189.00, 12, 'Hovězí svíčková, houskový knedlík, brusinky');
insert into ZBOZI values (4, 'Řízek vepřový s bramborovým salátem', 175.00, 12, 'Smažený řízek, salát s majonézou');
insert into ZBOZI values (5, 'Káva s mlékem', 55.00, 12, 'Espresso, napěněné mléko');
insert into ZBOZI values (6, 'Palačinky s džemem', 89.00, 12, 'Dvě palačinky, meruňkový džem, šlehačka');
insert into ZBOZI values (7, 'Čaj z čerstvé máty', 45.00, 12, 'Máta, med, citrón');
insert into ZBOZI values (8, 'Guláš hovězí', 165.00, 12, 'Hovězí guláš, cibule, chléb');
commit;
