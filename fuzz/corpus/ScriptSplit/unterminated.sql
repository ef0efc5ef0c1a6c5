select 'unterminated from dual;
select 2 from dual;