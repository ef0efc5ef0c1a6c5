insert into t values (q'[a;b]', n'c', 'd''e');
/* a ; comment */ -- more ;
update t set "x;" = 1
/
