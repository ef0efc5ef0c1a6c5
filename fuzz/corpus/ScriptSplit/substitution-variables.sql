insert into t values (1, 'R&D');
SET DEFINE ^
insert into t values (&&who, '^x' /* &c */);
set def off
-- &y
insert into t values ('&');
