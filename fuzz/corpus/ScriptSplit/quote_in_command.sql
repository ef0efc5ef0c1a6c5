PROMPT don't worry
insert into t values ('x');
REM it's a remark
select 1 from dual;
