begin
  insert into t values (1);
  commit;
end;
/
select 10/2/1 from dual;
  /  
SET TRANSACTION READ ONLY;
set echo on
