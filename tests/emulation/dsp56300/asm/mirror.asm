; Code in a mirrored range: the routine at $400 is called twice, and between
; the calls the test rewrites it through the external address it mirrors.
	org	p:$0
	jmp	start
	org	p:$40
start	jsr	routine
	move	x0,x:$100
first	jsr	routine
	move	x0,x:$101
done	jmp	done
	org	p:$400
routine	move	#$11,x0
	rts
	org	p:$500
alt	move	#$22,x0
	rts
