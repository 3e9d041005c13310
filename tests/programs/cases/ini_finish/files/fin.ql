abc := 3.5; "text"; finish
not read
