insert into t values (1);
@child.sql
@@sibling.sql
insert into t values (2);
exit
